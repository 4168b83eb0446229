// The run: options, then either a check of the order of the input, or a
// sort of it: the inputs are read into a chunk in memory, their line ends
// found in place; a chunk that reaches the buffer size is sorted and
// written as a run to a scratch file; at the end the chunk is sorted and
// written out, merged with the runs if there are any. Nothing reaches the
// output before every input has been read, so a run that fails on an input
// writes nothing; an output file named by -o takes the sorted lines whole
// or keeps what it had.
#include "sorter/meraldix_unix.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sorter/line_chunk.h"
#include "sorter/line_order.h"
#include "sorter/meraldix_help.h"
#include "sorter/ordered_parts.h"
#include "sorter/run_merge.h"
#include "sorter/sort_key.h"
#include "textio/bytes/byte_file.h"
#include "textio/bytes/error_reason.h"
#include "textio/bytes/line_reader.h"
#include "textio/bytes/line_splitter.h"
#include "textio/bytes/memory_room.h"
#include "textio/bytes/plain_run.h"
#include "textio/bytes/replacing_file.h"
#include "textio/bytes/scratch_files.h"
#include "textio/bytes/shown_name.h"
#include "textio/bytes/utf8.h"

namespace {

constexpr int kDone = 0;
constexpr int kDisorder = 1;
constexpr int kTrouble = kPlainTrouble;

constexpr std::string_view kProgram = "meraldix";
constexpr std::string_view kStandardInputName = "-";
constexpr std::string_view kStandardOutputName = "standard output";

constexpr std::string_view kVersion = "meraldix (dostext) " DOSTEXT_VERSION "\n";

// The buffer when none is given: half the memory, or this when the host
// does not tell.
constexpr uint64_t kDefaultBufferWhenUnknown = uint64_t{1} << 30;
// A buffer below this is raised to it: the tables of a few thousand
// lines, and room for the merge.
constexpr uint64_t kLeastBuffer = uint64_t{1} << 20;
// Scratch files read back in blocks of a 32nd of the buffer, within these;
// as many merged at once as take a quarter of the buffer, within these.
constexpr size_t kLeastRunBlock = size_t{64} << 10;
constexpr size_t kMostRunBlock = size_t{1} << 20;
constexpr size_t kLeastMergeFanIn = 8;
constexpr size_t kMostMergeFanIn = 64;
// The sort's threads at most by default, and at most at all.
constexpr unsigned kDefaultThreads = 8;
constexpr int kMostThreads = 64;
// Standard output is written in blocks of this.
constexpr size_t kWriteBlock = size_t{64} << 10;
// No line of the chunk found not to be UTF-8.
constexpr size_t kAllUtf8 = SIZE_MAX;
// Lines are counted this long, their line end included, when room for the
// records of an input is made before it is read: few lines are shorter.
constexpr uint64_t kLeastLineBytes = 8;
// Inputs are read in blocks of at most this, straight into the chunk, and
// of at least the least, also where the buffer is nearly full or a line
// is longer than the buffer.
constexpr uint64_t kReadBlock = uint64_t{1} << 20;
constexpr uint64_t kLeastReadBlock = uint64_t{64} << 10;

struct Options {
  LineOrder order = {.encoding = TextEncoding::kUtf8};
  bool encoding_given = false;  // -e was given
  bool check = false;
  bool unique = false;           // -u: of equal keys only the first
  bool zero_terminated = false;  // -z: lines end at NUL
  bool merge = false;            // -m: the inputs are sorted already
  std::string separator;         // -t as given
  std::string output;  // empty: standard output
  bool had_output = false;  // -o was given
  uint64_t buffer_size = 0;  // 0: the default
  int threads = 0;           // 0: the default
  std::string temporary_folder;
  std::vector<std::string> inputs;
};

// ---------------------------------------------------------------------------
// Messages

void Complain(std::string_view text) {
  WriteError(std::string(kProgram) + ": " + std::string(text) + "\n");
}

// "meraldix: NAME: what went wrong" (the name as ShownName writes it);
// returns kTrouble.
int FileTrouble(std::string_view name, std::string_view what) {
  Complain(ShownName(name) + ": " + std::string(what));
  return kTrouble;
}
int FileTrouble(std::string_view name, int error) { return FileTrouble(name, ErrorReason(error)); }

// ---------------------------------------------------------------------------
// Options

// getopt_long's arrays, from the one table of the options.
const std::string kShortOptions = ShortOptions(kMeraldixOptions);
const std::vector<option> kLongOptions = LongOptions(kMeraldixOptions);

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool ParseEncoding(std::string_view word, TextEncoding* encoding) {
  if (SameWord(word, "cp437")) {
    *encoding = TextEncoding::kCodePage437;
  } else if (SameWord(word, "utf-8") || SameWord(word, "utf8")) {
    *encoding = TextEncoding::kUtf8;
  } else if (SameWord(word, "cp850")) {
    *encoding = TextEncoding::kCodePage850;
  } else if (SameWord(word, "cp1252")) {
    *encoding = TextEncoding::kCodePage1252;
  } else if (SameWord(word, "latin1") || SameWord(word, "iso-8859-1")) {
    *encoding = TextEncoding::kLatin1;
  } else {
    return false;
  }
  return true;
}

// A size: digits and one of the suffixes b, K, M, G (either case); digits
// alone count K. False for anything else, 0, or a size beyond 64 bits.
bool ParseSize(std::string_view word, uint64_t* size) {
  size_t i = 0;
  uint64_t value = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(word[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0 || i + 1 < word.size()) return false;
  int shift = 10;
  if (i < word.size()) {
    switch (word[i]) {
      case 'b': case 'B': shift = 0; break;
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: return false;
    }
  }
  if (value == 0 || value > (UINT64_MAX >> shift)) return false;
  *size = value << shift;
  return true;
}

// A number of threads: digits, from 1 to kMostThreads. False for anything
// else.
bool ParseThreads(std::string_view word, int* threads) {
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > kMostThreads) return false;
  }
  if (word.empty() || value == 0) return false;
  *threads = value;
  return true;
}

// The option getopt_long just refused, as it was typed: the long option's
// word (without a value) when it was one, else "-" and the letter.
// `word_index` is optind before the call: a refused letter that is not the
// last of its word leaves optind there, every other refusal moves it on.
std::string OptionWord(char** argv, int word_index, int letter) {
  if (optind != word_index) {
    const std::string_view word = argv[optind - 1];
    if (word.substr(0, 2) == "--") return std::string(word.substr(0, word.find('=')));
  }
  return std::string("-") + static_cast<char>(letter);
}

// The code point of `word` when it is one UTF-8 character, else -1.
long OneCharacter(const std::string& word) {
  if (word.empty() || !IsValidUtf8(word)) return -1;
  const auto* at = reinterpret_cast<const unsigned char*>(word.data());
  const char32_t c = DecodeUtf8(&at);
  return at == reinterpret_cast<const unsigned char*>(word.data()) + word.size() ? long{c} : -1;
}

// The field separator of -t in the text's encoding: one character, UTF-8
// on the command line, or one byte of an 8-bit code page taken as it is.
void SettleSeparator(Options* options) {
  const std::string& word = options->separator;
  if (word.empty()) return;
  const TextEncoding encoding = options->order.encoding;
  const long c = OneCharacter(word);
  if (c < 0 && (word.size() != 1 || encoding == TextEncoding::kUtf8))
    RefuseCommandLine(kProgram, "the field separator must be one character: '" + ShownName(word) + "'");
  if (c < 0x80) {
    options->order.field_separator = word;
    return;
  }
  if (!EncodeCharacter(static_cast<char32_t>(c), encoding, &options->order.field_separator))
    RefuseCommandLine(kProgram, "the field separator '" + word + "' is not in the text's code page");
}

// Gives each key without options of its own the global -i, -n and -r.
void SettleKeys(Options* options) {
  LineOrder& order = options->order;
  for (SortKey& key : order.keys) {
    if (key.own_options) continue;
    key.ignore_quotes = order.ignore_quotes;
    key.numbers = order.numbers;
    key.reverse = order.reverse;
  }
  // The first of equal keys is the first in input order.
  if (options->unique) order.stable = true;
}

// Reads the options into `options`; a run that ends here (help, version, a
// bad option) ends in it.
void ReadOptions(int argc, char** argv, Options* options) {
  opterr = 0;
  for (;;) {
    const int word_index = optind;
    const int c = getopt_long(argc, argv, kShortOptions.c_str(), kLongOptions.data(), nullptr);
    if (c == -1) break;
    switch (c) {
      case 'i': options->order.ignore_quotes = true; break;
      case 'n': options->order.numbers = true; break;
      case 's': options->order.stable = true; break;
      case 'r': options->order.reverse = true; break;
      case 'u': options->unique = true; break;
      case 'z': options->zero_terminated = true; break;
      case 'm': options->merge = true; break;
      case 't':
        if (!options->separator.empty() && options->separator != optarg)
          RefuseCommandLine(kProgram, "incompatible field separators");
        options->separator = optarg;
        if (options->separator.empty()) RefuseCommandLine(kProgram, "empty field separator");
        break;
      case 'k': {
        SortKey key;
        std::string why;
        if (!ParseSortKey(optarg, &key, &why))
          RefuseCommandLine(kProgram,
                            why + ": invalid field specification '" + std::string(optarg) + "'");
        options->order.keys.push_back(key);
        break;
      }
      case 'c': options->check = true; break;
      case 'o':
        options->output = optarg;
        options->had_output = true;
        break;
      case 'e':
        if (!ParseEncoding(optarg, &options->order.encoding))
          RefuseCommandLine(kProgram,
                            "unknown encoding '" + std::string(optarg) + "' (utf-8, cp437, cp850, cp1252 or latin1)");
        options->encoding_given = true;
        break;
      case 'S':
        if (!ParseSize(optarg, &options->buffer_size))
          RefuseCommandLine(kProgram, "invalid buffer size '" + std::string(optarg) + "'");
        break;
      case 'T': options->temporary_folder = optarg; break;
      case kParallelOption:
        if (!ParseThreads(optarg, &options->threads))
          RefuseCommandLine(kProgram, "invalid number of threads '" + std::string(optarg) + "'");
        break;
      case kHelpOption: ShowAndEnd(MeraldixHelp());
      case kVersionOption: ShowAndEnd(kVersion);
      case ':': {
        // Some hosts' getopt_long give ':' for a value given to a long
        // option that takes none, too: a value was typed, so none is missing.
        const std::string word = OptionWord(argv, word_index, optopt);
        const bool value_typed = optind != word_index && word.starts_with("--") &&
                                 std::string_view(argv[optind - 1]).find('=') != std::string_view::npos;
        RefuseCommandLine(kProgram, "option '" + word +
                                        (value_typed ? "' takes no value" : "' needs a value"));
      }
      default: {
        const std::string word = OptionWord(argv, word_index, optopt);
        // A long option known but given a value it does not take.
        if (optopt != 0 && word.substr(0, 2) == "--")
          RefuseCommandLine(kProgram, "option '" + word + "' takes no value");
        RefuseCommandLine(kProgram, "unknown option '" + word + "'");
      }
    }
  }
  SettleSeparator(options);
  SettleKeys(options);
  if (options->check && options->had_output)
    RefuseCommandLine(kProgram, "options -c and -o cannot go together: -c writes nothing");
  if (options->had_output && options->output.empty())
    RefuseCommandLine(kProgram, "an empty output file name");
  for (int i = optind; i < argc; ++i) options->inputs.emplace_back(argv[i]);
  if (options->inputs.empty()) options->inputs.emplace_back(kStandardInputName);
  if (options->temporary_folder.empty()) options->temporary_folder = DefaultScratchFolder();
}

// ---------------------------------------------------------------------------
// Reading

// Opens input `name` ("-": standard input). Returns kDone, or kTrouble
// after saying why not.
int OpenInput(ByteFile& file, const std::string& name) {
  if (name == kStandardInputName) {
    file = StandardInputFile(name);
    return kDone;
  }
  bool folder = false;
  if (DosError err = OpenByteInput(file, name, &folder))
    return folder ? FileTrouble(name, "is a folder") : FileTrouble(name, err);
  return kDone;
}

// "meraldix: NAME:LINE: invalid UTF-8", and when UTF-8 was not asked for,
// how to read a file of an 8-bit code page; in a code page, the byte it
// leaves undefined. Returns kTrouble.
int NotUtf8(const Options& options, const std::string& name, long long line_number) {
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

// Calls `take(line, line_number)` for each line of the input `name` in
// turn until it returns false (then returns kDisorder). Returns kDone, or
// kTrouble after saying what went wrong (an input that cannot be read;
// in UTF-8, a line that is not UTF-8).
template <typename Take>
int ForEachLine(const Options& options, const std::string& name, Take take) {
  const bool utf8 = options.order.encoding == TextEncoding::kUtf8;
  ByteFile file;
  if (const int status = OpenInput(file, name); status != kDone) return status;
  LineReader reader;
  StartLines(reader, file, kLineReaderBlock, utf8);
  int status = kDone;
  for (;;) {
    std::string_view line;
    bool got = false;
    if (int err = NextLine(reader, &line, &got)) {
      status = FileTrouble(name, err);
      break;
    }
    if (!got) break;
    if (!IsValidText(line, options.order.encoding)) {
      status = NotUtf8(options, name, LineNumber(reader));
      break;
    }
    if (!take(line, LineNumber(reader))) {
      status = kDisorder;
      break;
    }
  }
  CloseByteFile(file);
  return status;
}

// ---------------------------------------------------------------------------
// Checking

int CheckOrder(const Options& options) {
  std::string previous;
  bool have_previous = false;
  for (const std::string& name : options.inputs) {
    const int status = ForEachLine(
        options, name, [&](std::string_view line, long long number) {
          if (have_previous && CompareLines(previous, line, options.order) > 0) {
            Complain(ShownName(name) + ":" + std::to_string(number) + ": disorder: " +
                     std::string(line));
            return false;
          }
          previous.assign(line);
          have_previous = true;
          return true;
        });
    if (status != kDone) return status;
  }
  return kDone;
}

// ---------------------------------------------------------------------------
// Sorting

// The buffer: as -S says, by default half the physical memory; either way
// at most a third of the room the process's limits leave (the chunk grows
// by copying, holding old and new at once), and at least kLeastBuffer.
uint64_t BufferSize(const Options& options) {
  const uint64_t memory = PhysicalMemory();
  uint64_t buffer = options.buffer_size != 0 ? options.buffer_size
                    : memory == 0            ? kDefaultBufferWhenUnknown
                                             : memory / 2;
  const uint64_t room = MemoryRoom();
  if (room != UINT64_MAX) buffer = std::min(buffer, room / 3);
  return std::max(buffer, kLeastBuffer);
}

// The merge's read blocks and fan-in for a buffer of `buffer` bytes.
void SizeMerge(RunSet& runs, uint64_t buffer) {
  runs.read_block = static_cast<size_t>(
      std::clamp<uint64_t>(buffer / 32, kLeastRunBlock, kMostRunBlock));
  runs.fan_in = static_cast<size_t>(
      std::clamp<uint64_t>(buffer / 4 / runs.read_block, kLeastMergeFanIn, kMostMergeFanIn));
}

// The threads: as --parallel says, by default one a core up to
// kDefaultThreads.
int Threads(const Options& options) {
  if (options.threads != 0) return options.threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kDefaultThreads));
}

std::string_view LineEndText(LineEnd first_end) {
  return first_end == LineEnd::kCRLF || first_end == LineEnd::kCR ? "\r\n" : "\n";
}

int ScratchTrouble(const RunSet& runs, int error) {
  Complain("temporary file in " + ShownName(runs.folder) + ": " + ErrorReason(error));
  return kTrouble;
}

// Where the lines of a chunk came from: from record `first_record` on,
// input `input` from its line `first_line` on.
struct ChunkSource {
  size_t first_record;
  size_t input;
  long long first_line;
};

// The state of a sort: the chunk being filled and the runs written.
struct SortRun {
  const Options* options;
  uint64_t buffer;  // for the lines held
  int threads;
  LineChunk chunk;
  std::vector<ChunkSource> sources;  // of the chunk's lines
  RunSet runs;
  LineEnd first_end = LineEnd::kNone;  // of the first input
  bool first_bom = false;  // the first input began with a byte order mark
  // With UTF-8, the chunk's lines looked at so far, and the first of them
  // that is not UTF-8 (kAllUtf8: none).
  size_t looked_at = 0;
  size_t not_utf8 = kAllUtf8;
  // The ordinary file -o names, when there is one, and what was read of it
  // when it is an input too: it must be unchanged when it is replaced.
  bool output_exists = false;
  FileIdentity output_identity;
  bool output_read = false;
  ReadOriginal output_original;
};

// Looks at the lines added to the chunk since the last look while their
// text is fresh in the cache: with UTF-8 for one that is not UTF-8.
void LookAtNewLines(SortRun& run) {
  const size_t count = run.chunk.count;
  if (run.not_utf8 == kAllUtf8) {
    const size_t bad = FirstInvalidLine(run.chunk, run.looked_at, count, run.options->order.encoding);
    if (bad != count) run.not_utf8 = bad;
  }
  run.looked_at = count;
}

// Says which line of the chunk is not UTF-8, if one is (kTrouble), else
// kDone.
int CheckUtf8(SortRun& run) {
  LookAtNewLines(run);
  if (run.not_utf8 == kAllUtf8) return kDone;
  const ChunkSource* source = &run.sources.front();
  for (const ChunkSource& s : run.sources) {
    if (s.first_record <= run.not_utf8) source = &s;
  }
  return NotUtf8(*run.options, run.options->inputs[source->input],
                 source->first_line + static_cast<long long>(run.not_utf8 - source->first_record));
}

// Sorts the chunk's lines and writes them as a run, keeping the text from
// `keep_from` on (a line not yet ended). Returns kDone or kTrouble.
int Spill(SortRun& run, size_t keep_from) {
  if (const int status = CheckUtf8(run); status != kDone) return status;
  if (int err = WriteRun(run.runs, run.chunk, run.options->order))
    return ScratchTrouble(run.runs, err);
  KeepTextFrom(run.chunk, keep_from);
  run.sources.clear();
  run.looked_at = 0;
  return kDone;
}

// Makes room in the chunk for the text of `file` when its size is known
// (and for the read that finds its end), and for its lines at
// kLeastLineBytes each, within the buffer, so that the chunk grows (and
// copies what it holds) seldom. Where the memory is not there, the chunk
// grows as the lines come.
void ReserveFor(SortRun& run, const ByteFile& file) {
  if (file.size <= 0) return;
  const uint64_t room = run.buffer > ChunkBytes(run.chunk) ? run.buffer - ChunkBytes(run.chunk) : 0;
  uint64_t text = std::min<uint64_t>(static_cast<uint64_t>(file.size), room);
  // Text and records of lines that short together within the buffer.
  if (text / kLeastLineBytes * (kLeastLineBytes + sizeof(ChunkLine)) > room)
    text = room / (kLeastLineBytes + sizeof(ChunkLine)) * kLeastLineBytes;
  const uint64_t lines = text / kLeastLineBytes + 1;
  ReserveChunk(run.chunk, static_cast<size_t>(run.chunk.text_size + text + kReadBlock),
               static_cast<size_t>(run.chunk.count + lines));
  // The text's pages and the records' cleared on threads, not one by one
  // as they are first written.
  PrefaultAhead(run.chunk, static_cast<size_t>(text), run.threads);
}

// Reads input `index` straight into the chunk, a block at a time, and
// adds its lines; a chunk that reaches the buffer size is spilled as a
// run. Returns kDone or kTrouble.
int ReadInput(SortRun& run, size_t index) {
  const std::string& name = run.options->inputs[index];
  LineChunk& chunk = run.chunk;
  ByteFile file;
  if (const int status = OpenInput(file, name); status != kDone) return status;
  ReserveFor(run, file);
  // The output's own text is read: every byte of it goes into a digest.
  ReadOriginal* original = nullptr;
  if (run.output_exists && !run.output_read &&
      StartReadOriginal(file, &run.output_original) &&
      SameIdentity(run.output_original.identity, run.output_identity)) {
    run.output_read = true;
    original = &run.output_original;
  }
  LineSplitter split;
  StartSplitting(split, chunk.text_size, run.options->order.encoding == TextEncoding::kUtf8);
  int status = kDone;
  // Where no record can be had for a line, it and the lines after it wait
  // for the next chunk: `resume` is the splitter's state before it.
  bool records_full = false;
  LineSplitter resume;
  auto add = [&](size_t offset, size_t length) {
    if (status != kDone || records_full) return;
    if (AddLineAt(chunk, offset, length) != AddResult::kAdded) {
      if (chunk.count == 0) {
        Complain("not enough memory");
        status = kTrouble;
        return;
      }
      records_full = true;
      resume = split;
      resume.line_start = resume.scanned = offset;
      --resume.line_number;
      resume.skip_lf = false;
      resume.last_ctrl_z = false;
      return;
    }
    if (run.sources.empty() || run.sources.back().input != index)
      run.sources.push_back({chunk.count - 1, index, split.line_number});
  };
  // Finds the lines of the text held (with `at_end` the last one without a
  // line end too); where the records run out, the chunk is spilled and the
  // rest found anew, the chunks going on at the size reached.
  auto split_held = [&](bool at_end) {
    for (;;) {
      SplitLines(split, chunk.text, chunk.text_size, add);
      if (at_end && !records_full) EndLines(split, chunk.text_size, add);
      if (!records_full || status != kDone) return;
      records_full = false;
      split = resume;
      run.buffer = std::min<uint64_t>(run.buffer, ChunkBytes(chunk));
      status = Spill(run, split.line_start);
      ShiftLines(split, split.line_start);
      if (status != kDone) return;
    }
  };
  // The bytes read so far: once they are the whole of the last input's
  // known size, a full chunk is not spilled, as nothing more comes that it
  // would make room for.
  int64_t read_so_far = 0;
  const bool last_input = index + 1 == run.options->inputs.size();
  while (status == kDone) {
    const bool more = !last_input || file.size <= 0 || read_so_far < file.size;
    if (chunk.count > 0 && ChunkBytes(chunk) >= run.buffer && more) {
      status = Spill(run, split.line_start);
      ShiftLines(split, split.line_start);
      if (status != kDone) break;
    }
    // A line that fills the buffer alone is read on in the largest blocks.
    const uint64_t left =
        run.buffer > ChunkBytes(chunk) ? run.buffer - ChunkBytes(chunk) : kReadBlock;
    const size_t block =
        static_cast<size_t>(std::clamp<uint64_t>(left, kLeastReadBlock, kReadBlock));
    AddResult why = AddResult::kAdded;
    // A line beyond the buffer doubles its room as it grows: few copies.
    const size_t wanted = chunk.count == 0 && ChunkBytes(chunk) >= run.buffer
                              ? std::max(block, chunk.text_size)
                              : block;
    unsigned char* room = RoomForText(chunk, wanted, &why);
    if (room == nullptr && wanted != block) room = RoomForText(chunk, block, &why);
    if (room == nullptr && chunk.count > 0) {
      // Where memory ran out, the chunks go on at the size reached.
      if (why == AddResult::kNoMemory) run.buffer = std::min<uint64_t>(run.buffer, ChunkBytes(chunk));
      status = Spill(run, split.line_start);
      ShiftLines(split, split.line_start);
      if (status != kDone) break;
      room = RoomForText(chunk, block, &why);
    }
    if (room == nullptr && why == AddResult::kChunkFull) {
      Complain(name + ":" + std::to_string(split.line_number + 1) +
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
    if (int err = ReadBytes(file, room, block, &got)) {
      status = FileTrouble(name, err);
      break;
    }
    if (got == 0) {
      split_held(true);
      break;
    }
    if (original != nullptr) AddToDigest(original->digest, room, got);
    TakeText(chunk, got);
    read_so_far += static_cast<int64_t>(got);
    split_held(false);
    if (status != kDone) break;
    LookAtNewLines(run);
  }
  if (index == 0) {
    run.first_end = split.first_end;
    run.first_bom = split.had_bom;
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

// Puts the sorted lines (the chunk's, merged with the runs if any) through
// `writer`, named `name` in messages. Returns kDone or kTrouble.
int PutSorted(SortRun& run, ByteWriter& writer, std::string_view name) {
  LineChunk& chunk = run.chunk;
  const std::string_view line_end = LineEndText(run.first_end);
  if (run.first_bom) {
    PutBytes(writer, std::string_view(reinterpret_cast<const char*>(kByteOrderMark),
                                      sizeof kByteOrderMark));
  }
  if (run.runs.runs.empty()) {
    // Sorted in parts, each written once sorted, on threads within the
    // merge's memory, which is not needed.
    const LineOrder& order = run.options->order;
    const std::vector<size_t> starts = SplitChunk(chunk, order, run.threads, ChunkParts(chunk));
    PutPartsInOrder(starts.size() - 1, run.threads, kWriteBlock,
                    std::min(MergeMemory(run.runs), kEnoughPartsMemory), writer,
                    [&](size_t part, ByteWriter& out) {
                      SortChunkPart(chunk, order, starts[part], starts[part + 1]);
                      for (size_t i = starts[part]; i < starts[part + 1] && out.error == kNoError;
                           ++i) {
                        FetchAhead(chunk, i, starts[part + 1]);
                        PutLine(out, chunk, i, line_end);
                      }
                      return out.error;
                    });
  } else if (const int err = MergeRuns(run.runs, chunk, run.options->order, writer, line_end)) {
    return ScratchTrouble(run.runs, err);
  }
  if (DosError err = FlushBytes(writer)) return FileTrouble(name, err);
  return kDone;
}

// Writes the sorted lines to standard output. Returns kDone or kTrouble.
int WriteToStandardOutput(SortRun& run) {
  ByteFile out = StandardOutputFile(kStandardOutputName);
  ByteWriter writer;
  StartWriting(writer, out, kWriteBlock);
  return PutSorted(run, writer, kStandardOutputName);
}

// Writes the sorted lines to the file `name`, whole or not at all. Returns
// kDone or kTrouble.
int WriteToFile(SortRun& run, const std::string& name) {
  ReplacingFile out;
  bool folder = false;
  if (DosError err = StartReplacing(out, name, &folder))
    return folder ? FileTrouble(name, "is a folder") : FileTrouble(name, err);
  ByteWriter writer;
  StartWritingReplacing(writer, out, kWriteBlock);
  if (const int status = PutSorted(run, writer, name); status != kDone) {
    AbandonReplacing(out);
    return status;
  }
  const DosError err = run.output_read ? FinishReplacingUnchanged(out, run.output_original)
                                       : FinishReplacing(out);
  if (err == kFileChanged)
    return FileTrouble(name, "changed while it was sorted; it keeps what the other program wrote");
  if (err != kNoError && out.in_place)
    return FileTrouble(name, "holds the sorted lines, but the rename may not survive a crash: " +
                                 ErrorReason(err));
  if (err != kNoError) return FileTrouble(name, err);
  return kDone;
}

int WriteSorted(SortRun& run) {
  // Without runs the chunk is sorted as it is written.
  if (!run.runs.runs.empty()) SortChunk(run.chunk, run.options->order, run.threads);
  // The merge's blocks from the buffer as it ended, lowered where memory
  // ran out.
  SizeMerge(run.runs, run.buffer);
  if (ReduceRuns(run.runs, run.options->order) != 0) return ScratchTrouble(run.runs, run.runs.error);
  if (run.options->output.empty()) return WriteToStandardOutput(run);
  return WriteToFile(run, run.options->output);
}

int SortLines(const Options& options) {
  if (!options.output.empty()) {
    bool folder = false;
    if (DosError err = CheckReplacing(options.output, &folder))
      return folder ? FileTrouble(options.output, "is a folder") : FileTrouble(options.output, err);
  }
  SortRun run;
  run.options = &options;
  // The merge's blocks come out of the buffer; the lines have the rest, at
  // least half.
  const uint64_t buffer = BufferSize(options);
  SizeMerge(run.runs, buffer);
  run.buffer = std::max<uint64_t>(buffer - std::min<uint64_t>(buffer, MergeMemory(run.runs)),
                                  buffer / 2);
  run.threads = Threads(options);
  run.runs.threads = run.threads;
  run.runs.folder = options.temporary_folder;
  if (options.output.empty()) {
    // A standard output closed at the start would take the lines unseen.
    if (int err = FlushOutput()) return FileTrouble(kStandardOutputName, err);
  } else {
    run.output_exists = ReplacedIdentity(options.output, &run.output_identity);
  }
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    if (const int status = ReadInput(run, i); status != kDone) return status;
  }
  if (const int status = CheckUtf8(run); status != kDone) return status;
  return WriteSorted(run);
}

}  // namespace

void RunUnixCommandLine(int argc, char** argv) {
  StartPlainRun(&argc, &argv);
  Options options;
  ReadOptions(argc, argv, &options);
  PrepareLineOrder();
  int status = kTrouble;
  try {
    status = options.check ? CheckOrder(options) : SortLines(options);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no caller could be told: the output file is
    // left as it was (the end of the run removes the file beside it), and
    // nothing more is written.
    Complain("not enough memory");
  }
  EndPlainRun(status);
}

void RunHelp(int argc, char** argv) {
  StartPlainRun(&argc, &argv);
  ShowAndEnd(MeraldixHelp());
}
