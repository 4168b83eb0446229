// Bytes looked at eight at a time, in one 64-bit word: the same on every
// host.
#ifndef TEXTIO_HOST_BYTE_WORDS_H_
#define TEXTIO_HOST_BYTE_WORDS_H_

#include <cstdint>

// High bits set in the bytes of `word` that equal `c`. Only the lowest set
// one is sure to be right (a borrow reaches only the bytes above the first
// match): read as a little-endian word, it gives the first such byte.
inline uint64_t BytesEqual(uint64_t word, unsigned char c) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighBits;
}

#endif  // TEXTIO_HOST_BYTE_WORDS_H_
