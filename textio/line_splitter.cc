#include "textio/line_splitter.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// High bits set in the bytes of `word` that equal `c`; the lowest set one
// is right (a borrow reaches only the bytes above the first match).
uint64_t BytesEqual(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighBits;
}

bool IsStop(unsigned char c) { return c == kLF || c == kCR || c == kCtrlZ; }

}  // namespace

size_t FindLineStop(const unsigned char* from, size_t count) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= count; i += 8) {
      uint64_t word;
      std::memcpy(&word, from + i, sizeof word);
      const uint64_t stops =
          BytesEqual(word, kLF) | BytesEqual(word, kCR) | BytesEqual(word, kCtrlZ);
      if (stops != 0) return i + static_cast<size_t>(std::countr_zero(stops)) / 8;
    }
  }
  while (i < count && !IsStop(from[i])) ++i;
  return i;
}
