#include "textio/bytes/line_splitter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// High bits set in the bytes of `word` that equal `c`; the lowest set one
// is right (a borrow reaches only the bytes above the first match).
uint64_t BytesEqual(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighBits;
}

bool IsStop(unsigned char c, LineStops stops) { return c == stops.first || c == stops.second; }

}  // namespace

size_t FindLineStop(const unsigned char* from, size_t count, LineStops stops) {
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time where the processor has the instructions.
  const __m128i first = _mm_set1_epi8(static_cast<char>(stops.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(stops.second));
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
    if (const int mask = _mm_movemask_epi8(hits))
      return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= count; i += 8) {
      uint64_t word;
      std::memcpy(&word, from + i, sizeof word);
      const uint64_t found = BytesEqual(word, stops.first) | BytesEqual(word, stops.second);
      if (found != 0) return i + static_cast<size_t>(std::countr_zero(found)) / 8;
    }
  }
  while (i < count && !IsStop(from[i], stops)) ++i;
  return i;
}

size_t FindLastLineStop(const unsigned char* from, size_t count, LineStops stops) {
#ifdef __SSE2__
  // Sixteen bytes at a time from the end, as a long last line needs.
  const __m128i first = _mm_set1_epi8(static_cast<char>(stops.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(stops.second));
  for (; count >= 16; count -= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
    if (const int mask = _mm_movemask_epi8(hits))
      return count - static_cast<size_t>(std::countl_zero(static_cast<uint16_t>(mask)));
  }
#endif
  while (count > 0 && !IsStop(from[count - 1], stops)) --count;
  return count;
}

uint64_t LineStopMask(const unsigned char* from, LineStops stops) {
  uint64_t mask = 0;
#ifdef __SSE2__
  const __m128i first = _mm_set1_epi8(static_cast<char>(stops.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(stops.second));
  for (size_t i = 0; i < kStopWindow; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
    mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << i;
  }
#else
  for (size_t i = 0; i < kStopWindow; ++i) {
    if (IsStop(from[i], stops)) mask |= uint64_t{1} << i;
  }
#endif
  return mask;
}
