#include "textio/bytes/byte_digest.h"

#include <cstring>

namespace {

// An odd multiplier (the golden ratio's bits): the step is one to one, so
// two states that differ stay different after the same word.
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

uint64_t Step(uint64_t state, uint64_t word) {
  state = (state ^ word) * kMultiplier;
  return state ^ (state >> 29);
}

uint64_t Word(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

void AddToDigest(ByteDigest& digest, const unsigned char* bytes, size_t size) {
  size_t filled = static_cast<size_t>(digest.size % 8);
  digest.size += size;
  if (filled > 0) {
    const size_t n = size < 8 - filled ? size : 8 - filled;
    std::memcpy(digest.tail + filled, bytes, n);
    bytes += n;
    size -= n;
    filled += n;
    if (filled < 8) return;
    digest.state = Step(digest.state, Word(digest.tail));
  }
  for (; size >= 8; bytes += 8, size -= 8) digest.state = Step(digest.state, Word(bytes));
  std::memcpy(digest.tail, bytes, size);
}

bool SameDigest(const ByteDigest& a, const ByteDigest& b) {
  const size_t left = static_cast<size_t>(a.size % 8);
  return a.size == b.size && a.state == b.state && std::memcmp(a.tail, b.tail, left) == 0;
}
