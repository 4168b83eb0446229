// The sort compares records by prefix, then by the whole lines, then by
// where their text is: the text is laid out in the order the lines came
// (an empty line where the next one starts), so that last step makes any
// sort stable, and an unstable sort in place (no
// second table of records) will do. With more than one thread the records
// are first split around a sampled middle record, and the two parts are
// sorted at once.
#include "sorter/line_chunk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace {

constexpr size_t kMinTextCapacity = size_t{64} << 10;
constexpr size_t kMinLineCapacity = size_t{4} << 10;
constexpr size_t kMaxChunkText = std::numeric_limits<uint32_t>::max();

// Below this many lines a second thread costs more than it saves.
constexpr size_t kLinesWorthAThread = size_t{1} << 15;
// Records sampled to find the middle one.
constexpr size_t kSample = 1023;

// Grows `*storage` (of `*capacity` elements of `size` bytes) to hold at
// least `needed`; false when the memory cannot be had.
bool Grow(void** storage, size_t* capacity, size_t needed, size_t size, size_t least) {
  size_t wanted = std::max({needed, *capacity + *capacity / 2, least});
  void* grown = std::realloc(*storage, wanted * size);
  if (grown == nullptr && wanted > needed) {
    wanted = needed;
    grown = std::realloc(*storage, wanted * size);
  }
  if (grown == nullptr) return false;
  *storage = grown;
  *capacity = wanted;
  return true;
}

struct LineLess {
  const LineChunk* chunk;
  LineOrder order;

  bool operator()(const ChunkLine& x, const ChunkLine& y) const {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    const std::string_view text = {reinterpret_cast<const char*>(chunk->text),
                                   chunk->text_size};
    const int by_key = CompareLines(text.substr(x.offset, x.length),
                                    text.substr(y.offset, y.length), order);
    if (by_key != 0) return by_key < 0;
    // Empty lines take no text: the next line starts where they do.
    if (x.offset != y.offset) return x.offset < y.offset;
    return x.length < y.length;
  }
};

void SortPart(ChunkLine* first, ChunkLine* last, const LineLess& less, int threads) {
  const size_t count = static_cast<size_t>(last - first);
  if (threads < 2 || count < kLinesWorthAThread) {
    std::sort(first, last, less);
    return;
  }
  ChunkLine sample[kSample];
  for (size_t i = 0; i < kSample; ++i) sample[i] = first[i * count / kSample];
  std::nth_element(sample, sample + kSample / 2, sample + kSample, less);
  const ChunkLine middle = sample[kSample / 2];
  ChunkLine* split =
      std::partition(first, last, [&](const ChunkLine& line) { return less(line, middle); });
  const int here = threads / 2;
  try {
    std::thread other(SortPart, split, last, std::cref(less), threads - here);
    SortPart(first, split, less, here);
    other.join();
  } catch (const std::system_error&) {
    // No thread to be had: one does it all.
    std::sort(first, split, less);
    std::sort(split, last, less);
  }
}

}  // namespace

LineChunk::~LineChunk() {
  std::free(text);
  std::free(lines);
}

AddResult AddLine(LineChunk& chunk, std::string_view line, uint64_t prefix) {
  const size_t text_needed = chunk.text_size + line.size();
  if (text_needed > kMaxChunkText) return AddResult::kChunkFull;
  if (text_needed > chunk.text_capacity) {
    void* storage = chunk.text;
    if (!Grow(&storage, &chunk.text_capacity, text_needed, 1, kMinTextCapacity))
      return AddResult::kNoMemory;
    chunk.text = static_cast<unsigned char*>(storage);
  }
  if (chunk.count == chunk.line_capacity) {
    void* storage = chunk.lines;
    if (!Grow(&storage, &chunk.line_capacity, chunk.count + 1, sizeof(ChunkLine),
              kMinLineCapacity))
      return AddResult::kNoMemory;
    chunk.lines = static_cast<ChunkLine*>(storage);
  }
  if (!line.empty()) std::memcpy(chunk.text + chunk.text_size, line.data(), line.size());
  chunk.lines[chunk.count++] = {prefix, static_cast<uint32_t>(chunk.text_size),
                                static_cast<uint32_t>(line.size())};
  chunk.text_size = text_needed;
  return AddResult::kAdded;
}

void ClearChunk(LineChunk& chunk) {
  chunk.text_size = 0;
  chunk.count = 0;
}

void SortChunk(LineChunk& chunk, const LineOrder& order, int threads) {
  const LineLess less{&chunk, order};
  SortPart(chunk.lines, chunk.lines + chunk.count, less, threads);
}
