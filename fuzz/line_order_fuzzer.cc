// Differential fuzz target for the order of the Unix command line against
// the DOS program's.
//
// Input: one byte of options (bit 0 ignore quotes, bit 1 numbers, bits 2
// to 5 the lines per chunk of the merge), then lines separated by LF, each
// cut to the longest line the DOS program keeps; with numbers, a line with
// a digit run above 2^31 - 1 in its key is left out (the DOS program wraps
// it). These lines are all the DOS program accepts.
//
// The DOS order comes from the plain exchange sort on keys built by
// MakeSortKey and compared by KeyGreater. Against it:
// - the chunk sort of the Unix command line, on the code page 437 lines;
// - the same on the lines written in UTF-8 (every character is one code
//   page 437 has, so the order must be the same);
// - runs of a few lines each, written to scratch files and merged;
// - the prefixes, which must never contradict the order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sorter/collation.h"
#include "sorter/line_chunk.h"
#include "sorter/line_order.h"
#include "sorter/run_merge.h"
#include "sorter/sort_reference.h"
#include "textio/bytes/byte_file.h"
#include "textio/host/code_page_437.h"
#include "textio/bytes/scratch_files.h"

namespace {

// Enough lines for many merges while keeping the exchange sort quick.
constexpr size_t kMaxLines = 300;
constexpr int64_t kLargestDosNumber = 2147483647;

std::string scratch_folder;

bool Prepare() {
  MakeScratchFolder();
  const std::string name = ScratchName("x");
  scratch_folder = name.substr(0, name.size() - 2);
  PrepareLineOrder();
  return true;
}

// True when no digit run of the DOS key of `line` is above 2^31 - 1.
bool NumbersFit(const std::string& line, bool ignore_quotes) {
  const std::string stored = StoredBytes(line);
  const CountedString key = MakeSortKey(AsStoredLine(stored), ignore_quotes);
  int64_t value = -1;
  for (int i = 0; i <= key.length; ++i) {
    const unsigned char c = i < key.length ? key.chars[i] : 0;
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > kLargestDosNumber) return false;
    } else {
      value = -1;
    }
  }
  return true;
}

std::string Shown(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "|";
  return text;
}

// The lines in the order of the chunk sort.
std::vector<std::string> ChunkSorted(const std::vector<std::string>& lines,
                                     const LineOrder& order) {
  LineChunk chunk;
  for (const std::string& line : lines) {
    if (AddLine(chunk, line) != AddResult::kAdded)
      Fail("AddLine failed");
  }
  SortChunk(chunk, order, 1);
  std::vector<std::string> sorted;
  for (size_t i = 0; i < chunk.count; ++i) sorted.emplace_back(ChunkText(chunk, i));
  return sorted;
}

// The lines in the order of runs of `per_run` lines merged.
std::vector<std::string> MergeSorted(const std::vector<std::string>& lines,
                                     const LineOrder& order, size_t per_run) {
  RunSet runs;
  runs.folder = scratch_folder;
  runs.read_block = 64;  // lines across blocks
  LineChunk chunk;
  for (const std::string& line : lines) {
    if (chunk.count == per_run) {
      SortChunk(chunk, order, 1);
      if (WriteRun(runs, chunk, order) != 0) Fail("WriteRun failed");
      ClearChunk(chunk);
    }
    AddLine(chunk, line);
  }
  SortChunk(chunk, order, 1);
  ByteFile out;
  if (CreateScratchFile(out, scratch_folder) != 0) Fail("no scratch file for the output");
  ByteWriter writer;
  StartWriting(writer, out, 100);
  if (MergeRuns(runs, chunk, order, writer, "\n") != 0) Fail("MergeRuns failed");
  if (RewindScratchFile(out) != 0) Fail("cannot rewind the output");
  std::string merged;
  unsigned char buffer[4096];
  for (size_t got = 1; got > 0;) {
    if (ReadBytes(out, buffer, sizeof buffer, &got) != 0) Fail("cannot read the output");
    merged.append(reinterpret_cast<const char*>(buffer), got);
  }
  CloseScratchFile(out);
  std::vector<std::string> sorted;
  for (size_t start = 0; start < merged.size();) {
    const size_t end = merged.find('\n', start);
    sorted.push_back(merged.substr(start, end - start));
    start = end + 1;
  }
  return sorted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Prepare();
  (void)ready;
  FuzzInput in{data, size};
  const uint8_t options = TakeByte(in);
  LineOrder order;
  order.ignore_quotes = (options & 1) != 0;
  order.numbers = (options & 2) != 0;
  order.stable = true;  // equal keys in input order, as the DOS program leaves them
  const size_t per_run = 1 + ((options >> 2) & 15);

  std::vector<std::string> lines;
  std::string_view rest = TakeRest(in);
  while (!rest.empty() && lines.size() < kMaxLines) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end).substr(0, kMaxLineLength));
    // LF ends a line on both command lines, and a CR or Ctrl-Z would too.
    if (line.find_first_of("\r\x1a") == std::string::npos &&
        (!order.numbers || NumbersFit(line, order.ignore_quotes)))
      lines.push_back(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }

  LineSet set(lines);
  ReferenceShakerSort(set.table.data(), set.count(), order.ignore_quotes, order.numbers);
  const std::vector<std::string> dos = TextsOf(set.table);

  const std::vector<std::string> chunk = ChunkSorted(lines, order);
  if (chunk != dos) Fail("chunk order", Shown(chunk) + " wanted " + Shown(dos));

  for (size_t i = 1; i < chunk.size(); ++i) {
    const uint64_t before = OrderPrefix(chunk[i - 1], order);
    const uint64_t after = OrderPrefix(chunk[i], order);
    if (before > after) Fail("prefixes against the order", chunk[i - 1] + "|" + chunk[i]);
    if (CompareLines(chunk[i - 1], chunk[i], order) > 0)
      Fail("CompareLines against the order", chunk[i - 1] + "|" + chunk[i]);
  }

  const std::vector<std::string> merged = MergeSorted(lines, order, per_run);
  if (merged != dos) Fail("merged order", Shown(merged) + " wanted " + Shown(dos));

  LineOrder utf8 = order;
  utf8.encoding = TextEncoding::kUtf8;
  std::vector<std::string> utf8_lines;
  for (const std::string& line : lines) utf8_lines.push_back(CodePage437ToUtf8(line));
  std::vector<std::string> utf8_dos;
  for (const std::string& line : dos) utf8_dos.push_back(CodePage437ToUtf8(line));
  const std::vector<std::string> utf8_sorted = ChunkSorted(utf8_lines, utf8);
  if (utf8_sorted != utf8_dos) Fail("UTF-8 order", Shown(utf8_sorted) + " wanted " + Shown(utf8_dos));
  return 0;
}
