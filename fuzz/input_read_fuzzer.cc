// Differential fuzz target for the reading of a sort's input: a file read
// on threads in pieces at once and its lines taken on threads, against the
// same file read in order a block at a time and its lines taken one by
// one, as an input of unknown size is.
//
// Input: one byte of options (bit 0 lines ended by NUL, bit 1 a byte
// order mark left out, bits 2 to 4 the threads less 2, bits 5 to 7 the
// length of a text held before the input's, as when a second input is
// read), one byte of the piece size (1 to 256 bytes), one byte of how much
// the size read on threads differs from the file's (as signed: a file that
// grew or shrank after its size was taken), then the file's bytes. Both
// ways must give the same text, the same records, line numbers, first line
// end and byte order mark, or the same first invalid UTF-8 line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sorter/engine/line_chunk.h"
#include "sorter/engine/lines_on_threads.h"
#include "testing/file_content.h"
#include "textio/bytes/byte_file.h"
#include "textio/bytes/line_input.h"
#include "textio/bytes/utf8.h"

namespace {

std::string file_name;

bool Prepare() {
  MakeScratchFolder();
  file_name = ScratchName("IN.TXT");
  return true;
}

bool ValidUtf8(std::string_view text, const void*) {
  return IsValidText(text, TextEncoding::kUtf8);
}

struct Read {
  std::string text;
  std::vector<std::pair<uint32_t, uint32_t>> lines;
  long long line_number = 0;
  long long invalid_line = kNoInvalidLine;
  LineEnd first_end = LineEnd::kNone;
  bool had_bom = false;

  auto Tied() const {
    return std::tie(text, lines, line_number, invalid_line, first_end, had_bom);
  }
};

constexpr size_t kBlock = 64;

// Reads the input on in order, a block at a time, taking each block's
// lines (on `threads` threads where that is more than one), until its end
// or an invalid line.
void ReadOn(LineChunk& chunk, LineInput& input, int threads) {
  for (;;) {
    AddResult why = AddResult::kAdded;
    unsigned char* room = RoomForText(chunk, kBlock, &why);
    if (room == nullptr) Fail("no room for a block");
    size_t got = 0;
    if (ReadInputBlock(input, room, kBlock, &got) != kNoError) Fail("a read failed");
    TakeText(chunk, got);
    if (threads > 1) TakeLinesOnThreads(chunk, input, threads, 1);
    const TakeResult taken = TakeLines(input, chunk.text, chunk.text_size, [&](size_t o, size_t l) {
      return AddLineAt(chunk, o, l) == AddResult::kAdded;
    });
    if (taken == TakeResult::kRefused) Fail("a record refused");
    if (taken == TakeResult::kInvalid || input.ended) return;
  }
}

Read Result(const LineChunk& chunk, const LineInput& input) {
  Read read;
  read.text.assign(reinterpret_cast<const char*>(chunk.text), chunk.text_size);
  for (size_t i = 0; i < chunk.count; ++i)
    read.lines.emplace_back(chunk.lines[i].offset, chunk.lines[i].length);
  read.line_number = input.split.line_number;
  read.invalid_line = input.invalid_line;
  read.first_end = input.split.first_end;
  read.had_bom = input.split.had_bom;
  return read;
}

// Reads the file as the sort does: `told` bytes on threads in pieces when
// `on_threads`, then in order; else in order from the start.
Read ReadFile(const LineRules& rules, const std::string& held, bool on_threads, size_t told,
              int threads, size_t piece) {
  ByteFile file;
  bool folder = false;
  if (OpenByteInput(file, file_name, &folder) != kNoError) Fail("cannot open the file");
  LineChunk chunk;
  if (!ReserveChunk(chunk, held.size() + told + kBlock, told + 2, ChunkFill::kOnThreads))
    Fail("no room");
  for (size_t i = 0; i < held.size(); ++i) {
    if (AddLine(chunk, held.substr(i, 1)) != AddResult::kAdded) Fail("AddLine failed");
  }
  LineInput input;
  StartInput(input, file, rules, chunk.text_size);
  if (on_threads) {
    ReadOnThreads(chunk, input, 0, told, threads, piece);
    // The first line, and those up to an LF (or NUL) past the first
    // block's worth, one by one; the rest on the threads.
    const size_t after = input.split.line_start + kBlock;
    if (chunk.text_size > after) {
      const unsigned char cut = rules.mode == LineMode::kText ? '\n' : '\0';
      size_t first = after;
      while (first < chunk.text_size && chunk.text[first] != cut) ++first;
      first = first < chunk.text_size ? first + 1 : chunk.text_size;
      if (TakeLines(input, chunk.text, first, [&](size_t o, size_t l) {
            return AddLineAt(chunk, o, l) == AddResult::kAdded;
          }) == TakeResult::kInvalid) {
        CloseByteFile(file);
        return Result(chunk, input);
      }
    }
    TakeLinesOnThreads(chunk, input, threads, 1);
  }
  ReadOn(chunk, input, on_threads ? threads : 1);
  CloseByteFile(file);
  return Result(chunk, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = Prepare();
  (void)prepared;
  FuzzInput in{data, size};
  const uint8_t options = TakeByte(in);
  const size_t piece = size_t{TakeByte(in)} + 1;
  const int difference = static_cast<int8_t>(TakeByte(in));
  const std::string_view content = TakeRest(in);
  const LineRules rules = {.mode = options & 1 ? LineMode::kNul : LineMode::kText,
                           .skip_bom = (options & 2) != 0,
                           .text = {.valid = ValidUtf8}};
  const int threads = 2 + ((options >> 2) & 7);
  const std::string held(static_cast<size_t>(options >> 5), 'h');
  const long long told_signed = static_cast<long long>(content.size()) + difference;
  const size_t told = told_signed < 1 ? 1 : static_cast<size_t>(told_signed);
  if (!WriteFileContent(file_name, content)) Fail("cannot write the file");
  const Read in_order = ReadFile(rules, held, false, told, 1, piece);
  const Read on_threads = ReadFile(rules, held, true, told, threads, piece);
  // An invalid line ends the run with it alone told: the lines taken
  // before it do not matter, and each way stops reading at its own block
  // of it (read on threads, the whole size taken is read at once).
  if (in_order.invalid_line != kNoInvalidLine || on_threads.invalid_line != kNoInvalidLine) {
    Check(in_order.invalid_line == on_threads.invalid_line, "the invalid line differs", content);
    const size_t both = std::min(in_order.text.size(), on_threads.text.size());
    Check(on_threads.text.compare(0, both, in_order.text, 0, both) == 0,
          "the text read on threads differs", on_threads.text);
    return 0;
  }
  Check(in_order.text == on_threads.text, "the text read on threads differs", on_threads.text);
  Check(in_order.lines == on_threads.lines, "the records differ", content);
  Check(in_order.Tied() == on_threads.Tied(),
        "the line numbers, first line end or byte order mark differ", content);
  return 0;
}
